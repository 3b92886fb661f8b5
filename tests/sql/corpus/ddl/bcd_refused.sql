-- BCD is no column type of a created table.
CREATE TABLE p (o BCD, z INTEGER);
