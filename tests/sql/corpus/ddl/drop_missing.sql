-- The script stops at the failure: u is not dropped.
CREATE TABLE t (a INTEGER);
CREATE TABLE u (a INTEGER);
DROP TABLE t;
DROP TABLE t;
DROP TABLE u;
