// SPDX-License-Identifier: MIT
// A file that names no licence.
int x;
