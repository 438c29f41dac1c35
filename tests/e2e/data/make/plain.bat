@Echo Off
TACKGEN plain.DAT
