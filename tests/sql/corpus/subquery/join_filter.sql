-- IN sub-queries in the conditions of joins: in the ON remainder of an
-- outer join (unmatched rows keep null columns), in the ON of an inner join
-- and in the WHERE over a join.
CREATE TABLE o (k INTEGER, name VARCHAR(10));
CREATE TABLE s (k INTEGER, v INTEGER);
CREATE TABLE w (v INTEGER);
INSERT INTO o VALUES (1, 'one');
INSERT INTO o VALUES (2, 'two');
INSERT INTO o VALUES (3, 'three');
INSERT INTO s VALUES (1, 10);
INSERT INTO s VALUES (2, 20);
INSERT INTO s VALUES (2, 21);
INSERT INTO s VALUES (3, 30);
INSERT INTO w VALUES (20);
INSERT INTO w VALUES (30);
SELECT name, v FROM o LEFT JOIN s ON o.k = s.k AND s.v IN (SELECT v FROM w) ORDER BY name;
SELECT name, v FROM o JOIN s ON o.k = s.k AND s.v IN (SELECT v FROM w) ORDER BY name;
SELECT name, v FROM o JOIN s ON o.k = s.k WHERE s.v NOT IN (SELECT v FROM w) ORDER BY name;
