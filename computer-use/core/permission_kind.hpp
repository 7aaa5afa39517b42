#pragma once

namespace orvane {

enum class PermissionKind { accessibility, screenshots };

} // namespace orvane
