#pragma once

// Universal (US) number of an FDI tooth number: its position, from 1, in
// 18 ... 11, 21 ... 28, 38 ... 31, 41 ... 48; 0 for any other number.
int fdiToUniversal(int fdi);
