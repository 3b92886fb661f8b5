-- A table record holds at most 64 MiB of fields.
CREATE TABLE x (s STRING(67108863));
CREATE TABLE y (s STRING(67108864));
