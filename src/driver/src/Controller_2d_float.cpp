#include "Controller_impl.h"

template class Controller<float, float, float4, 2, 8>;
