#include "Controller_impl.h"

template class Controller<double, double, double4, 2, 8>;
