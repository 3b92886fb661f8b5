-- The statements on a folder database.
CREATE TABLE t (a INTEGER, b STRING(10));
INSERT INTO t VALUES (1, 'x');
CREATE INDEX ib ON t (b);
ALTER TABLE t ADD (c DATE);
DROP INDEX t.ib;
SELECT * FROM t;
DROP TABLE t;
SELECT * FROM t;
