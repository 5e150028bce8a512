#include "Postprocessor_impl.h"

template class Postprocessor<float, float4>;
