-- A result row wider than a table record is refused before it is made.
CREATE TABLE big (s STRING(17000000));
SELECT s || s || s || s AS x FROM big;
