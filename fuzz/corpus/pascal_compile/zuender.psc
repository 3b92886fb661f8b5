begin print(Length('Zünder')) end.
