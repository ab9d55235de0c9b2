// A file that names no licence.
int x;
