-- Not UTF-8: read as Windows-1252.
CREATE TABLE w (s STRING(5));
INSERT INTO w VALUES ('ä€');
SELECT s FROM w;
