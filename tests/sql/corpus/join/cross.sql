-- A FROM list without a join condition is the cross product: each row of
-- the first table with every row of the second, in input order; an empty
-- side gives no rows.
CREATE TABLE t1 (a INTEGER);
CREATE TABLE t2 (b STRING(5));
CREATE TABLE empty (c INTEGER);
INSERT INTO t1 VALUES (1);
INSERT INTO t1 VALUES (2);
INSERT INTO t1 VALUES (3);
INSERT INTO t2 VALUES ('x');
INSERT INTO t2 VALUES ('y');
SELECT a, b FROM t1, t2;
SELECT a, b FROM t1 CROSS JOIN t2;
SELECT a, c FROM t1, empty;
SELECT a, c FROM empty, t1;
