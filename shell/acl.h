// Access control for calls from a page into the shell: the catalogue of the shell's own
// permissions, one manifest per module, and what an application has granted.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace shell::acl {

using JsonText = std::string;  // a JSON value, kept as its text

struct PermissionRecord {
    std::string identifier;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    std::optional<std::string> description;
    std::optional<std::vector<JsonText>> allowed_scopes;
    std::optional<std::vector<JsonText>> denied_scopes;
    std::optional<std::vector<std::uint8_t>> platforms;
    std::optional<std::uint64_t> version;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;
};

struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    std::optional<JsonText> global_scope_schema;
    std::map<std::string, PermissionRecord> permissions;
    std::map<std::string, PermissionSet> permission_sets;
};

struct CommandGrant {
    std::string window_label;
    std::string origin;
};

// What the application's capabilities resolve to. Empty means no page may call anything.
struct ResolvedGrants {
    std::map<std::string, std::vector<CommandGrant>> allowed_commands;
    std::map<std::string, std::vector<CommandGrant>> denied_commands;
    std::map<std::uint64_t, std::vector<JsonText>> command_scopes;
    std::map<std::string, std::vector<JsonText>> global_scopes;
    std::map<std::string, std::vector<std::string>> capability_windows;
    std::unordered_map<std::string, std::uint64_t> scope_ids;
    bool remote_access = false;
};

struct AccessControl {
    std::map<std::string, PermissionManifest> manifests;
    ResolvedGrants grants;
};

}  // namespace shell::acl
