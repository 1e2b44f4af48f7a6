// The number of parameters, on its own for code that needs no more of the
// parameter table (the readers of states and bank files).
#pragma once

constexpr int numParameters = 273;
