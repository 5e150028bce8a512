#include "Postprocessor_impl.h"

template class Postprocessor<double, double4>;
