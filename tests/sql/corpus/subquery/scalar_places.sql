-- A scalar sub-query in WHERE, in a select list (its column takes the
-- sub-query's type) and in HAVING.
CREATE TABLE t (g STRING(4), x INTEGER, f FLOAT);
INSERT INTO t VALUES ('a', 1, 0.5);
INSERT INTO t VALUES ('a', 2, 1.5);
INSERT INTO t VALUES ('b', 3, 2.5);
INSERT INTO t VALUES ('c', 4, 3.5);
INSERT INTO t VALUES ('c', 5, 4.5);
SELECT x FROM t WHERE x > (SELECT AVG(f) FROM t);
SELECT x, (SELECT MAX(f) FROM t) AS hi, (SELECT g FROM t WHERE x = 3) AS name FROM t WHERE x < 3;
SELECT g, COUNT(*) AS n FROM t GROUP BY g HAVING COUNT(*) = (SELECT COUNT(*) FROM t WHERE x > 3);
SELECT x * (SELECT MIN(x) FROM t WHERE x > 1) AS twice FROM t WHERE x < 3;
