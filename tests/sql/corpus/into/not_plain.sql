-- The INTO table must be a plain name.
CREATE TABLE t (a INTEGER, b INTEGER);
SELECT a, b + 1 AS c INTO [../escape] FROM t;
