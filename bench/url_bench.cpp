// URL parsing throughput: our WHATWG parser next to libcurl's URL API and GLib's GUri on the
// same inputs, then the launcher's per-URL work on top of it (the navigation decision) and the
// embedded-asset look-ups the start page costs.
//
// Extra flag (before Google Benchmark's own): --conformance=PATH to urltestdata.json.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <glib.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/url_corpus.h"
#include "manifest/build_manifest.h"
#include "shell/assets.h"
#include "src/navigation_policy.h"
#include "url/url.h"

namespace {

// The generator is seeded, so every run parses the same 10000 URLs and figures from different runs
// are comparable.
constexpr std::size_t kGeneratedCount = 10000;

struct Corpus {
    std::string name;
    std::vector<std::string> inputs;
    // When filled, bases runs parallel to inputs: bases[i] belongs to inputs[i].
    std::vector<const url::Url*> bases;  // empty, or one per input (nullptr for none)
};

// Google Benchmark reports items/s and bytes/s; the inverted rate is the time per URL
// ("per_url", printed in seconds with an SI prefix: 85.3ns).
void count_work(benchmark::State& state, const Corpus& corpus) {
    // kIsIterationInvariantRate multiplies the counter by iterations and divides by elapsed time,
    // and kInvert turns it into seconds per URL: 10000 URLs over 1000 iterations in 0.853 s gives
    // 11.7M URLs/s, inverted to 85.3ns.
    const auto urls = static_cast<double>(corpus.inputs.size());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(corpus.inputs.size()));
    // Bytes come from the input text, so corpora of longer URLs show higher bytes/s at the same
    // per-URL cost.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bench::total_bytes(corpus.inputs)));
    state.counters["per_url"] = benchmark::Counter(
        urls, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void parse_ours(benchmark::State& state, const Corpus* corpus) {
    std::size_t accepted = 0;
    for (auto _ : state) {
        // Reset each iteration so the counter reports how many inputs one pass accepts, not a
        // running total.
        accepted = 0;
        for (std::size_t i = 0; i < corpus->inputs.size(); ++i) {
            // An empty bases vector means every input is parsed without a base.
            const url::Url* base = corpus->bases.empty() ? nullptr : corpus->bases[i];
            auto parsed = url::parse(corpus->inputs[i], base);
            accepted += parsed.has_value();
            // Keeps the compiler from dropping a parse whose result is otherwise unused.
            benchmark::DoNotOptimize(parsed);
        }
    }
    state.counters["accepted"] = static_cast<double>(accepted);
    count_work(state, *corpus);
}

// One handle for the whole run: setting a full URL on it replaces what it held, which is the
// cheapest way curl offers to parse many URLs.
void parse_curl(benchmark::State& state, const Corpus* corpus, bool serialise) {
    // Made outside the timed loop so only setting, and optionally reading back, the URL is
    // measured.
    CURLU* handle = curl_url();
    std::size_t accepted = 0;
    for (auto _ : state) {
        accepted = 0;
        for (const auto& input : corpus->inputs) {
            const CURLUcode code =
                curl_url_set(handle, CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME);
            accepted += code == CURLUE_OK;
            // The curl_and_get variant also serialises each accepted URL; the text curl_url_get
            // allocates is released with curl_free inside the timed loop.
            if (serialise && code == CURLUE_OK) {
                char* text = nullptr;
                if (curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK) {
                    benchmark::DoNotOptimize(text);
                    curl_free(text);
                }
            }
        }
    }
    curl_url_cleanup(handle);
    state.counters["accepted"] = static_cast<double>(accepted);
    count_work(state, *corpus);
}

void parse_glib(benchmark::State& state, const Corpus* corpus) {
    std::size_t accepted = 0;
    for (auto _ : state) {
        accepted = 0;
        for (const auto& input : corpus->inputs) {
            // With a null error argument a failure returns nullptr without allocating a GError.
            GUri* uri = g_uri_parse(input.c_str(), G_URI_FLAGS_NONE, nullptr);
            // Called before the null test so failed parses are kept too.
            benchmark::DoNotOptimize(uri);
            if (uri != nullptr) {
                ++accepted;
                g_uri_unref(uri);
            }
        }
    }
    state.counters["accepted"] = static_cast<double>(accepted);
    count_work(state, *corpus);
}

// The decision the web view asks for on every top-level navigation. Only URLs it allows are
// used: a refused https URL is handed to xdg-open, which would measure process start-up.
void navigation_decision(benchmark::State& state, const std::vector<url::Url>* targets) {
    for (auto _ : state) {
        for (const auto& target : *targets) {
            // Targets were parsed once in main, so only the policy itself is timed.
            bool allowed = launcher::navigation_policy(target);
            benchmark::DoNotOptimize(allowed);
        }
    }
    // Counts decisions; no bytes are reported, since the inputs are already parsed.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(targets->size()));
    state.counters["per_url"] = benchmark::Counter(
        static_cast<double>(targets->size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Parse and decide, as the shell's navigation hook does with the address WebKit reports.
void parse_and_decide(benchmark::State& state, const std::vector<std::string>* addresses) {
    for (auto _ : state) {
        for (const auto& address : *addresses) {
            auto parsed = url::parse(address);
            // A failed parse short-circuits to refused without calling the policy.
            bool allowed = parsed && launcher::navigation_policy(*parsed);
            benchmark::DoNotOptimize(allowed);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(addresses->size()));
}

void asset_get(benchmark::State& state, std::string path) {
    // Built once per benchmark run, outside the timed loop.
    const shell::EmbeddedAssetTable assets(manifest::embedded_assets());
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto body = assets.get(path);
        if (!body) {
            // Ends this benchmark with an error instead of timing a missing asset; the byte
            // counters are then never set.
            state.SkipWithError(("no asset " + path).c_str());
            return;
        }
        // Every iteration fetches the same asset, so the last size stands for all of them.
        bytes = body->size();
        benchmark::DoNotOptimize(body);
    }
    // Iterations × asset size, which Google Benchmark reports as bytes/s.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["decoded_bytes"] = static_cast<double>(bytes);
}

// Runs the conformance data through our parser; the throughput figures only count for a
// parser that gets every case right.
std::size_t check_conformance(const std::vector<bench::ConformanceCase>& cases) {
    std::size_t mismatches = 0;
    for (const auto& c : cases) {
        std::optional<url::Url> base;
        if (c.base) base = url::parse(*c.base);
        // A base that fails to parse leaves result empty, so such a case passes only when failure
        // is expected.
        const bool base_failed = c.base && !base;
        std::optional<url::Url> result;
        if (!base_failed) result = url::parse(c.input, base ? &*base : nullptr);
        // With an href the serialisation must match it exactly; without one the parse must fail.
        const bool ok = c.href ? (result && result->text() == *c.href) : !result;
        if (!ok) {
            ++mismatches;
            // Only the first five mismatches are printed; all of them are counted.
            if (mismatches <= 5) {
                std::fprintf(stderr, "conformance mismatch: input \"%s\" expected %s got %s\n",
                             c.input.c_str(), c.href ? c.href->c_str() : "failure",
                             result ? std::string(result->text()).c_str() : "failure");
            }
        }
    }
    return mismatches;
}

std::vector<std::string> accepted_by_all(const std::vector<std::string>& inputs) {
    // Keeps, in their original order, only the inputs all three parsers accept, so the common
    // corpus gives each parser identical work.
    std::vector<std::string> kept;
    CURLU* handle = curl_url();
    for (const auto& input : inputs) {
        if (!url::parse(input)) continue;
        if (curl_url_set(handle, CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK) {
            continue;
        }
        GUri* uri = g_uri_parse(input.c_str(), G_URI_FLAGS_NONE, nullptr);
        if (uri == nullptr) continue;
        g_uri_unref(uri);
        kept.push_back(input);
    }
    curl_url_cleanup(handle);
    return kept;
}

}  // namespace

int main(int argc, char** argv) {
    std::string conformance_path = TAVU_CONFORMANCE_DATA;
    std::vector<char*> rest;
    // Starts at 0 so argv[0] stays first in rest, where Google Benchmark expects the program name.
    for (int i = 0; i < argc; ++i) {
        constexpr std::string_view flag = "--conformance=";
        // Taken out before Google Benchmark sees it; an argument it does not know would make
        // ReportUnrecognizedArguments end the run.
        if (std::string_view(argv[i]).starts_with(flag)) {
            conformance_path = argv[i] + flag.size();
        } else {
            rest.push_back(argv[i]);
        }
    }
    int rest_count = static_cast<int>(rest.size());
    // Initialize removes the flags it recognises and lowers rest_count to match.
    benchmark::Initialize(&rest_count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(rest_count, rest.data())) return 2;

    std::string error;
    const auto cases = bench::load_conformance(conformance_path, &error);
    if (!cases) {
        std::fprintf(stderr, "url_bench: %s\n", error.c_str());
        return 2;
    }
    // Mismatches are reported, but the benchmarks still run.
    const std::size_t mismatches = check_conformance(*cases);
    std::printf("conformance: %zu of %zu cases of %s as expected%s\n", cases->size() - mismatches,
                cases->size(), conformance_path.c_str(),
                mismatches == 0 ? "" : "  -- NOT conformant, throughput does not count");

    // Corpora. The conformance inputs with their bases (parsed once, outside the timing) for
    // our parser; those with a scheme of their own, without base, for all three.
    std::vector<url::Url> base_storage;
    // Corpus bases point into base_storage; one slot per case means push_back never reallocates,
    // so those pointers stay valid.
    base_storage.reserve(cases->size());
    Corpus conformance_with_base{"conformance_with_base", {}, {}};
    Corpus conformance_absolute{"conformance_absolute", {}, {}};
    for (const auto& c : *cases) {
        const url::Url* base = nullptr;
        if (c.base) {
            auto parsed_base = url::parse(*c.base);
            // A case whose base fails to parse is left out of both corpora.
            if (!parsed_base) continue;
            base_storage.push_back(std::move(*parsed_base));
            base = &base_storage.back();
        }
        conformance_with_base.inputs.push_back(c.input);
        conformance_with_base.bases.push_back(base);
        // Inputs with a scheme of their own also go to curl and GLib, whose benchmarks take no
        // base.
        if (bench::has_scheme(c.input)) conformance_absolute.inputs.push_back(c.input);
    }
    Corpus generated{"generated", bench::generate_urls(kGeneratedCount), {}};
    // Each generated URL that any of the three parsers refuses is dropped here.
    Corpus common{"generated_accepted_by_all", accepted_by_all(generated.inputs), {}};
    std::printf(
        "corpora: generated %zu URLs (%zu bytes), of which %zu accepted by all three; "
        "conformance %zu cases, %zu with a scheme\n",
        generated.inputs.size(), bench::total_bytes(generated.inputs), common.inputs.size(),
        conformance_with_base.inputs.size(), conformance_absolute.inputs.size());

    // The corpora are locals of main, which outlives RunSpecifiedBenchmarks, so passing their
    // addresses is enough.
    for (const Corpus* corpus : {&generated, &common, &conformance_absolute}) {
        benchmark::RegisterBenchmark(("parse/ours/" + corpus->name).c_str(), parse_ours, corpus);
        benchmark::RegisterBenchmark(("parse/curl/" + corpus->name).c_str(), parse_curl, corpus,
                                     false);
        benchmark::RegisterBenchmark(("parse/curl_and_get/" + corpus->name).c_str(), parse_curl,
                                     corpus, true);
        benchmark::RegisterBenchmark(("parse/glib/" + corpus->name).c_str(), parse_glib, corpus);
    }
    // Only our parser runs the with-base corpus, since the curl and GLib benchmarks ignore bases.
    benchmark::RegisterBenchmark("parse/ours/conformance_with_base", parse_ours,
                                 &conformance_with_base);

    // Addresses the launcher's window is allowed to show.
    const std::vector<std::string> allowed_addresses = {
        "tavu://tavupos.localhost/",
        "tavu://tavupos.localhost/index.html",
        "tavu://tavupos.localhost/icono.png",
        "https://demo.tavupos.com/",
        "https://demo.tavupos.com/?negocio=restaurante",
        "https://demo.tavupos.com/ventas/caja?mesa=12#total",
        "https://DEMO.tavupos.com:443/inventario/productos",
    };
    std::vector<url::Url> allowed;
    for (const auto& address : allowed_addresses) {
        auto parsed = url::parse(address);
        // Any refused address stops the run before timing, so these benchmarks measure only the
        // allowed path.
        if (!parsed || !launcher::navigation_policy(*parsed)) {
            std::fprintf(stderr, "url_bench: %s is not an allowed address\n", address.c_str());
            return 2;
        }
        allowed.push_back(std::move(*parsed));
    }
    benchmark::RegisterBenchmark("navigation_policy/decide_allowed", navigation_decision, &allowed);
    // The same addresses as raw text, so the difference from decide_allowed is the parse cost.
    benchmark::RegisterBenchmark("navigation_policy/parse_and_decide_allowed", parse_and_decide,
                                 &allowed_addresses);
    // The path is copied into the registered benchmark, so a temporary string is enough.
    benchmark::RegisterBenchmark("assets/get/index.html", asset_get, std::string("/index.html"));
    benchmark::RegisterBenchmark("assets/get/icono.png", asset_get, std::string("/icono.png"));

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
