-- A parameter never names the INTO table.
CREATE TABLE t (a INTEGER);
SELECT a INTO :target FROM t;
