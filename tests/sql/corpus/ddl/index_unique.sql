-- A unique index descending on a and without case on b.
CREATE TABLE t (a INTEGER, b STRING(10));
INSERT INTO t VALUES (1, 'x');
CREATE UNIQUE INDEX ix ON t (a DESC, b NOCASE);
INSERT INTO t VALUES (1, 'y');
INSERT INTO t VALUES (1, 'X');
