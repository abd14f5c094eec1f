/*
 * Checks the access-control tables that manifest::build_access_control produces against the
 * shell's command table. The catalogue tests cover which manifests exist and their sizes, how
 * records are named, how allow and deny records pair up, and the order of the default sets. The
 * grant tests check that no command is granted to any window or origin. Every test reads one
 * table, built on first use by tables(), and the ShellCommandTable test checks the command names
 * that record identifiers come from.
 */
#include "manifest/access_control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/shell_commands.h"
#include "shell/bridge.h"

namespace {

using shell::acl::AccessControl;
using shell::acl::PermissionManifest;
using shell::acl::PermissionRecord;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Built once on the first call and shared by every test; the function-local static is initialized
// only once.
const AccessControl& tables() {
    static const AccessControl built = manifest::build_access_control();
    return built;
}

// The command a record names, whichever list holds it.
std::string command_of(const PermissionRecord& record) {
    // Takes the first allowed command when the record allows one, else the first denied; the
    // record tests below hold each record to exactly one command.
    return record.allowed_commands.empty() ? record.denied_commands.front()
                                           : record.allowed_commands.front();
}

// Identifiers spell command names with '-' for '_', e.g. "set_title" becomes "set-title".
std::string dashed(std::string_view command) {
    std::string text(command);
    std::ranges::replace(text, '_', '-');
    return text;
}

// Keys come in sorted order, so "core" comes before every "core:..." name it is a prefix of.
TEST(AccessControlCatalogue, HoldsTheTenManifestsInKeyOrder) {
    std::vector<std::string> keys;
    for (const auto& [name, manifest] : tables().manifests) keys.push_back(name);
    EXPECT_THAT(
        keys, ElementsAre("core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                          "core:resources", "core:tray", "core:webview", "core:window"));
}

TEST(AccessControlCatalogue, HasTheCountsOfThisBuild) {
    struct Expected {
        std::string_view module;
        std::size_t records;
        std::size_t commands;
        std::size_t default_members;
    };
    // Each module has two records per command, an allow and a deny, e.g. core:window has 158
    // records for 79 commands. core has none, and its nine default members are the other modules'
    // default sets.
    const Expected expected[] = {
        {"core", 0, 0, 9},           {"core:app", 32, 16, 8},
        {"core:event", 8, 4, 4},     {"core:image", 10, 5, 5},
        {"core:menu", 44, 22, 22},   {"core:path", 16, 8, 8},
        {"core:resources", 2, 1, 1}, {"core:tray", 24, 12, 12},
        {"core:webview", 36, 18, 4}, {"core:window", 158, 79, 28},
    };
    std::size_t all_records = 0;
    std::set<std::string> all_commands;  // "<module>|<command>": names repeat across modules
    for (const Expected& row : expected) {
        SCOPED_TRACE(row.module);
        const PermissionManifest& manifest = tables().manifests.at(std::string(row.module));
        std::set<std::string> commands;
        for (const auto& [identifier, record] : manifest.permissions) {
            commands.insert(command_of(record));
            // The module is prefixed so that commands with the same name in different modules
            // count separately.
            all_commands.insert(std::string(row.module) + "|" + command_of(record));
        }
        all_records += manifest.permissions.size();
        EXPECT_EQ(manifest.permissions.size(), row.records);
        EXPECT_EQ(commands.size(), row.commands);
        // The ASSERT ends the test before default_set is dereferenced below.
        ASSERT_TRUE(manifest.default_set.has_value());
        EXPECT_EQ(manifest.default_set->members.size(), row.default_members);
    }
    // 330 records over 165 commands, two records each, summed from the rows above.
    EXPECT_EQ(all_records, 330u);
    EXPECT_EQ(all_commands.size(), 165u);
}

TEST(AccessControlCatalogue, ResourcesHasOneAllowingAndOneDenyingRecord) {
    const PermissionManifest& resources = tables().manifests.at("core:resources");
    ASSERT_EQ(resources.permissions.size(), 2u);
    // The map is ordered, so "allow-close" comes before "deny-close".
    const PermissionRecord& allow = resources.permissions.begin()->second;
    const PermissionRecord& deny = std::next(resources.permissions.begin())->second;
    EXPECT_EQ(allow.identifier, "allow-close");
    EXPECT_THAT(allow.allowed_commands, ElementsAre("close"));
    EXPECT_THAT(allow.denied_commands, IsEmpty());
    EXPECT_EQ(deny.identifier, "deny-close");
    EXPECT_THAT(deny.allowed_commands, IsEmpty());
    EXPECT_THAT(deny.denied_commands, ElementsAre("close"));
    EXPECT_THAT(resources.default_set->members, ElementsAre("allow-close"));
}

TEST(AccessControlCatalogue, CoreGathersTheOtherDefaultSetsInListingOrder) {
    const PermissionManifest& core = tables().manifests.at("core");
    EXPECT_THAT(core.permissions, IsEmpty());
    ASSERT_TRUE(core.default_set.has_value());
    // Listing order, not sorted order: core:path comes before core:event.
    EXPECT_THAT(core.default_set->members,
                ElementsAre("core:path:default", "core:event:default", "core:window:default",
                            "core:webview:default", "core:app:default", "core:image:default",
                            "core:resources:default", "core:menu:default", "core:tray:default"));
}

TEST(AccessControlCatalogue, EveryManifestHasADefaultSetAndNothingElseOptional) {
    for (const auto& [name, manifest] : tables().manifests) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(manifest.default_set.has_value());
        EXPECT_EQ(manifest.default_set->identifier, "default");
        EXPECT_EQ(manifest.default_set->description, "");
        EXPECT_FALSE(manifest.global_scope_schema.has_value());
        EXPECT_THAT(manifest.permission_sets, IsEmpty());
    }
}

TEST(AccessControlCatalogue, EveryRecordNamesExactlyOneCommandAndNoOption) {
    for (const auto& [name, manifest] : tables().manifests) {
        for (const auto& [key, record] : manifest.permissions) {
            SCOPED_TRACE(name + " " + key);
            EXPECT_EQ(record.identifier, key);
            // The key names the record's command, e.g. a record allowing "set_title" must be keyed
            // "allow-set-title" and a denying one "deny-set-title".
            EXPECT_EQ(record.allowed_commands.size() + record.denied_commands.size(), 1u);
            const bool allows = key.starts_with("allow-");
            // Any other prefix ends the test here, before the checks that depend on it.
            ASSERT_TRUE(allows || key.starts_with("deny-"));
            EXPECT_EQ(record.allowed_commands.size(), allows ? 1u : 0u);
            EXPECT_EQ(key, (allows ? "allow-" : "deny-") + dashed(command_of(record)));
            EXPECT_FALSE(record.description.has_value());
            EXPECT_FALSE(record.allowed_scopes.has_value());
            EXPECT_FALSE(record.denied_scopes.has_value());
            EXPECT_FALSE(record.platforms.has_value());
            EXPECT_FALSE(record.version.has_value());
        }
    }
}

TEST(AccessControlCatalogue, EveryAllowHasItsDenyTwinAndTheReverse) {
    for (const auto& [name, manifest] : tables().manifests) {
        for (const auto& [key, record] : manifest.permissions) {
            SCOPED_TRACE(name + " " + key);
            const bool allows = key.starts_with("allow-");
            // Strips the prefix, six characters for "allow-" or five for "deny-", and looks up the
            // other prefix with the same ending.
            const std::string ending = key.substr(allows ? 6 : 5);
            const auto twin = manifest.permissions.find((allows ? "deny-" : "allow-") + ending);
            ASSERT_NE(twin, manifest.permissions.end());
            EXPECT_EQ(command_of(twin->second), command_of(record));
        }
    }
}

// The default sets follow the command table's listing order, which is not byte order: the
// generator must not sort them or take them from the (sorted) permission map.
TEST(AccessControlCatalogue, DefaultSetsFollowTheShellsListingOrder) {
    // Builds the expected members from the command table in its own order, taking only commands
    // marked for the default set, and requires each member to exist as a record.
    for (const manifest::ShellModule& module : manifest::shell_modules()) {
        SCOPED_TRACE(module.name);
        std::vector<std::string> listed;
        for (const manifest::ShellCommand& command : module.commands) {
            if (command.in_default_set) listed.push_back("allow-" + dashed(command.name));
        }
        const PermissionManifest& manifest = tables().manifests.at(std::string(module.name));
        EXPECT_EQ(manifest.default_set->members, listed);
        for (const std::string& member : listed) {
            EXPECT_TRUE(manifest.permissions.contains(member)) << member;
        }
    }
    const auto& path_members = tables().manifests.at("core:path").default_set->members;
    // core:path's members are unsorted, so a generator that sorted them would fail here.
    EXPECT_FALSE(std::ranges::is_sorted(path_members));
}

// Identifiers are derived from command names, so two names that differ only in '_' versus '-'
// or that repeat would collapse into one record.
TEST(ShellCommandTable, NamesAreUniqueSnakeCaseWithinEachModule) {
    // Names must be unique within their module and use only lowercase letters, digits and '_',
    // with no '_' at either end.
    for (const manifest::ShellModule& module : manifest::shell_modules()) {
        std::set<std::string_view> seen;
        for (const manifest::ShellCommand& command : module.commands) {
            SCOPED_TRACE(std::string(module.name) + " " + std::string(command.name));
            EXPECT_TRUE(seen.insert(command.name).second);
            // The ASSERT stops before front() and back() are read on an empty name.
            ASSERT_FALSE(command.name.empty());
            EXPECT_TRUE(std::ranges::all_of(command.name, [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            }));
            EXPECT_NE(command.name.front(), '_');
            EXPECT_NE(command.name.back(), '_');
        }
    }
}

// The product grants nothing, and remote access is off.
TEST(AccessControlGrants, NothingIsGranted) {
    const shell::acl::ResolvedGrants& grants = tables().grants;
    EXPECT_THAT(grants.allowed_commands, IsEmpty());
    EXPECT_THAT(grants.denied_commands, IsEmpty());
    EXPECT_THAT(grants.command_scopes, IsEmpty());
    EXPECT_THAT(grants.global_scopes, IsEmpty());
    EXPECT_THAT(grants.capability_windows, IsEmpty());
    EXPECT_THAT(grants.scope_ids, IsEmpty());
    EXPECT_FALSE(grants.remote_access);
}

TEST(AccessControlGrants, NoCommandIsGrantedToAnyPage) {
    // Window "principal" and an empty label are each tried with the local origin and with an https
    // origin.
    const std::string_view windows[] = {"principal", ""};
    const std::string_view origins[] = {"tavu://tavupos.localhost", "https://demo.tavupos.com"};
    for (const manifest::ShellModule& module : manifest::shell_modules()) {
        for (const manifest::ShellCommand& command : module.commands) {
            const std::string name = std::string(module.name) + "|" + std::string(command.name);
            for (std::string_view window : windows) {
                for (std::string_view origin : origins) {
                    // Every command of every module is asked about each window and origin pair,
                    // and none may be granted.
                    EXPECT_FALSE(shell::is_granted(tables(), name, window, origin))
                        << name << " " << window << " " << origin;
                }
            }
        }
    }
}

}  // namespace
