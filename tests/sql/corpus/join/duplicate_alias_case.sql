-- Aliases compare ignoring case: 1093.
CREATE TABLE t (k INTEGER, x INTEGER);
CREATE TABLE u (k INTEGER, y INTEGER);
CREATE TABLE v (w INTEGER);
SELECT * FROM t x, u X;
