// libdensix internals shared by its sources.
#pragma once

#include "densix.hpp"

namespace densix_detail
{
// Whether the handle is live; its stream is stored through stream when it is.
bool handle_live(densix_handle handle, torqStream_t* stream);
} // namespace densix_detail
