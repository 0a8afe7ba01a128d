#include "core/app_version.h"

namespace quay {

std::string strAppVersion;

} // namespace quay
