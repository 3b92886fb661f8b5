-- A token after the WHERE condition.
CREATE TABLE t (a INTEGER, b INTEGER);
DELETE FROM t WHERE b = 2 x
