-- A sub-query in the WHERE of a join of three tables finds its database
-- after the inner join was materialised.
CREATE TABLE t (k INTEGER);
INSERT INTO t VALUES (1);
INSERT INTO t VALUES (2);
CREATE TABLE u (k INTEGER);
INSERT INTO u VALUES (2);
SELECT a.k FROM t a JOIN t b ON a.k = b.k JOIN t c ON a.k = c.k WHERE b.k IN (SELECT k FROM u) OR c.k = 0;
SELECT a.k FROM t a JOIN t b ON a.k = b.k LEFT JOIN t c ON a.k = c.k WHERE EXISTS (SELECT k FROM u) ORDER BY a.k;
