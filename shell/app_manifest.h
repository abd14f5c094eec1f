// The one record the shell builds an application from.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/acl.h"
#include "shell/assets.h"
#include "shell/config.h"

namespace shell {

struct AppManifest {
    BuildConfig config;
    std::unique_ptr<const Assets> assets;
    std::optional<Icon> default_window_icon;
    PackageInfo package_info;
    acl::AccessControl access_control;
    std::optional<Icon> app_icon;
    std::optional<std::string> global_scripts;
};

}  // namespace shell
