-- The null an outer join fills in has its column's type: string functions
-- treat it as any null String.
CREATE TABLE t (k INTEGER);
INSERT INTO t VALUES (1);
INSERT INTO t VALUES (2);
CREATE TABLE u (k INTEGER, s VARCHAR(10));
INSERT INTO u VALUES (2, 'ab');
SELECT t.k, LENGTH(u.s) AS n, POS('b', u.s) AS p, SUBSTRING(u.s FROM 1 FOR 1) AS f FROM t LEFT JOIN u ON t.k = u.k ORDER BY t.k;
