-- A sub-query's own syntax is checked when it first runs, and its errors
-- name the places in the statement.
CREATE TABLE t (id INTEGER);
INSERT INTO t VALUES (1);
SELECT id FROM t WHERE id IN (SELECT FROM t);
