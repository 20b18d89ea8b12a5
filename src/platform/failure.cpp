/*
 * Throws strerror's text, copied because a later call may overwrite its buffer.
 */
#include "platform/failure.h"

#include <cstring>

namespace column {

void throw_errno(int error_number) { throw Failure(std::strerror(error_number)); }

}  // namespace column
