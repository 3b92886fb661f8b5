-- INSERT … SELECT: the rows are copied before any is added, by position or
-- by the column list, under the SELECT's condition and TOP window.
CREATE TABLE t (a INTEGER, b STRING(10));
INSERT INTO t VALUES (1, 'x');
INSERT INTO t VALUES (2, 'y');
INSERT INTO t SELECT * FROM t;
SELECT a, b FROM t ORDER BY a, b;
CREATE TABLE u (b STRING(10), a INTEGER, c FLOAT);
INSERT INTO u (a, b) SELECT a, b FROM t WHERE a = 2;
INSERT INTO u SELECT TOP 1 b, a FROM t ORDER BY a DESC;
SELECT * FROM u;
INSERT INTO u (c) SELECT a FROM t WHERE 1 = 0;
SELECT COUNT(*) AS n FROM u
