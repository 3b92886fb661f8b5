-- A column list of another length than the SELECT's columns adds no row.
CREATE TABLE t (a INTEGER, b STRING(10));
INSERT INTO t VALUES (1, 'x');
CREATE TABLE u (a INTEGER, b STRING(10));
INSERT INTO u (a) SELECT a, b FROM t;
