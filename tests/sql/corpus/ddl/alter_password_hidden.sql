-- Passwords never appear in output or error texts.
CREATE TABLE t (a INTEGER, PASSWORD 'alt');
INSERT INTO t PASSWORD 'alt' VALUES (1);
ALTER TABLE t ADD (b INTEGER, PASSWORD 'alt', NEW PASSWORD 'geheim');
INSERT INTO t PASSWORD 'geheim' VALUES (2, 3);
SELECT * FROM t;
