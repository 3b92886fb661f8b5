-- DELETE removes the rows of its WHERE, none for a false condition, and
-- every row without one.
CREATE TABLE t (a INTEGER, b STRING(10));
INSERT INTO t VALUES (1, 'x');
INSERT INTO t VALUES (2, 'y');
INSERT INTO t VALUES (3, 'z');
INSERT INTO t VALUES (4, 'y');
DELETE FROM t WHERE b = 'y';
SELECT * FROM t;
DELETE FROM t WHERE 1 = 0;
DELETE FROM t;
SELECT COUNT(*) AS n FROM t
