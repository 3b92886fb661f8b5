-- t1.k = (1, 1, 2, null) against t2.k = (1, 1, 3, null): each left 1 meets
-- each right 1; the outer kinds add their side's unmatched rows with the
-- other side null; the two null keys never meet.
CREATE TABLE t1 (k INTEGER, l STRING(5));
CREATE TABLE t2 (k INTEGER, r STRING(5));
INSERT INTO t1 VALUES (1, 'l1a');
INSERT INTO t1 VALUES (1, 'l1b');
INSERT INTO t1 VALUES (2, 'l2');
INSERT INTO t1 (l) VALUES ('lnull');
INSERT INTO t2 VALUES (1, 'r1a');
INSERT INTO t2 VALUES (1, 'r1b');
INSERT INTO t2 VALUES (3, 'r3');
INSERT INTO t2 (r) VALUES ('rnull');
SELECT t1.k, l, t2.k, r FROM t1 INNER JOIN t2 ON t1.k = t2.k;
SELECT t1.k, l, t2.k, r FROM t1 LEFT JOIN t2 ON t1.k = t2.k;
SELECT t1.k, l, t2.k, r FROM t1 RIGHT OUTER JOIN t2 ON t2.k = t1.k;
SELECT t1.k, l, t2.k, r FROM t1 FULL JOIN t2 USING (k);
SELECT l, r FROM t1 JOIN t2 ON t1.k = t2.k ORDER BY l DESC, r;
