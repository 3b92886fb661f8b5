-- ON comparing two columns of the same table: 27.
CREATE TABLE t (k INTEGER, x INTEGER);
CREATE TABLE u (k INTEGER, y INTEGER);
CREATE TABLE v (w INTEGER);
SELECT * FROM t JOIN u ON t.k = t.x;
