-- OUTER alone starts no join: the statement ends before it.
CREATE TABLE t (k INTEGER, x INTEGER);
CREATE TABLE u (k INTEGER, y INTEGER);
CREATE TABLE v (w INTEGER);
SELECT * FROM t OUTER JOIN u ON t.k = u.k;
