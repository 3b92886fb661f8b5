-- IN compares in the sub-query column's type: a value that type cannot hold
-- exactly is in none of its rows.
CREATE TABLE t (id INTEGER, f FLOAT);
INSERT INTO t VALUES (1, 1.0);
INSERT INTO t VALUES (2, 3.5);
INSERT INTO t VALUES (3, 2);
CREATE TABLE u (k INTEGER);
INSERT INTO u VALUES (1);
INSERT INTO u VALUES (2);
INSERT INTO u VALUES (3);
SELECT id FROM t WHERE f IN (SELECT k FROM u);
SELECT id FROM t WHERE f NOT IN (SELECT k FROM u);
SELECT k FROM u WHERE k IN (SELECT f FROM t);
