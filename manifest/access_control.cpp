#include "manifest/access_control.h"

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "manifest/shell_commands.h"

namespace manifest {
namespace {

using shell::acl::PermissionManifest;
using shell::acl::PermissionRecord;
using shell::acl::PermissionSet;

constexpr std::string_view kDefaultSet = "default";

// Every text of the tables is allocated at exactly its length: the catalogue is some 1,450
// small texts and lists built once, so nothing is reserved for growth that never comes.
std::string join(std::string_view head, std::string_view tail) {
    std::string text(head.size() + tail.size(), '\0');
    std::ranges::copy(head, text.begin());
    std::ranges::copy(tail, text.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return text;
}

// "allow-" or "deny-" followed by the command, with '_' written as '-'.
std::string permission_identifier(std::string_view prefix, std::string_view command) {
    std::string identifier = join(prefix, command);
    std::ranges::replace(identifier.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                         identifier.end(), '_', '-');
    return identifier;
}

std::vector<std::string> one_command(std::string_view command) {
    std::vector<std::string> commands;
    commands.reserve(1);
    commands.emplace_back(command);
    return commands;
}

// Every optional field stays absent: no permission narrows itself by scope or platform.
PermissionRecord allow_record(std::string_view command) {
    PermissionRecord record;
    record.identifier = permission_identifier("allow-", command);
    record.allowed_commands = one_command(command);
    return record;
}

PermissionRecord deny_record(std::string_view command) {
    PermissionRecord record;
    record.identifier = permission_identifier("deny-", command);
    record.denied_commands = one_command(command);
    return record;
}

PermissionSet default_set(std::vector<std::string> members) {
    return {
        .identifier = std::string(kDefaultSet), .description = {}, .members = std::move(members)};
}

PermissionManifest module_manifest(const ShellModule& module) {
    std::vector<std::string> members;
    members.reserve(static_cast<std::size_t>(
        std::ranges::count_if(module.commands, &ShellCommand::in_default_set)));
    std::vector<PermissionRecord> records;
    records.reserve(2 * module.commands.size());
    for (const ShellCommand& command : module.commands) {
        // Members keep the shell's listing order; only the permission map is sorted.
        if (command.in_default_set) {
            members.push_back(permission_identifier("allow-", command.name));
        }
        records.push_back(allow_record(command.name));
        records.push_back(deny_record(command.name));
    }
    std::ranges::sort(records, {}, &PermissionRecord::identifier);

    PermissionManifest manifest;
    manifest.default_set = default_set(std::move(members));
    for (PermissionRecord& record : records) {
        std::string key = record.identifier;  // the key is a copy of its own
        manifest.permissions.try_emplace(std::move(key), std::move(record));
    }
    return manifest;
}

// "core" owns no command: its default set names every module's default set.
PermissionManifest core_manifest(std::span<const ShellModule> modules) {
    std::vector<std::string> members;
    members.reserve(modules.size());
    for (const ShellModule& module : modules) {
        members.push_back(join(module.name, ":default"));
    }
    PermissionManifest manifest;
    manifest.default_set = default_set(std::move(members));
    return manifest;
}

}  // namespace

shell::acl::AccessControl build_access_control() {
    const std::span<const ShellModule> modules = shell_modules();

    // Inserted in name order, "core" first, although the map would sort them anyway.
    std::vector<const ShellModule*> by_name;
    by_name.reserve(modules.size());
    for (const ShellModule& module : modules) by_name.push_back(&module);
    std::ranges::sort(by_name, {}, &ShellModule::name);

    shell::acl::AccessControl tables;
    tables.manifests.try_emplace(std::string("core"), core_manifest(modules));
    for (const ShellModule* module : by_name) {
        tables.manifests.try_emplace(std::string(module->name), module_manifest(*module));
    }
    // Nothing is granted: the grants stay empty and remote pages get no access.
    return tables;
}

}  // namespace manifest
