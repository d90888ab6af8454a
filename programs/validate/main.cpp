// vesk-validate: loads an FFGL 2 effect module as a host would and tries what
// hosts and users do, including what they should not.
//
//   vesk-validate MODULE [--level 1..10] [--seed N] [--frames N] [--size WxH]
//                        [--report FILE] [--only SCENARIO[,SCENARIO...]]
//                        [--env NAME=VALUE]...
//
// Every scenario runs in a child process of its own, so a crash in one is a
// failure of that scenario and the others still run. One line per scenario,
// then "N passed, N failed"; the exit status is non-zero on any failure.

#include "programs/validate/Validator.h"

#include "programs/kit/HostValues.h"
#include <CLI/CLI.hpp>
#include "VeskVersion.h"
#include <nlohmann/json.hpp>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace validate;
using json = nlohmann::json;

namespace {

constexpr size_t kFailureLinesShown = 5;

json toJson(const ScenarioResult& r, double seconds)
{
    json figures = json::object();
    for (const auto& [key, value] : r.figures)
        figures[key] = value;
    return json{{"name", r.name},     {"passed", r.passed()}, {"skipped", r.skipped}, {"skipReason", r.skipReason},
                {"frames", r.frames}, {"checks", r.checks},   {"seconds", seconds},   {"failures", r.failures},
                {"notes", r.notes},   {"figures", figures}};
}

ScenarioResult fromJson(const json& j)
{
    ScenarioResult r;
    r.name = j.value("name", "");
    r.skipped = j.value("skipped", false);
    r.skipReason = j.value("skipReason", "");
    r.frames = j.value("frames", 0L);
    r.checks = j.value("checks", 0L);
    r.failures = j.value("failures", std::vector<std::string>{});
    r.notes = j.value("notes", std::vector<std::string>{});
    const auto figures = j.find("figures");
    if (figures != j.end() && figures->is_object())
        for (const auto& [key, value] : figures->items())
            r.figures.emplace_back(key, value.is_number() ? value.get<double>() : 0.0);
    return r;
}

double figureOf(const ScenarioResult& r, const std::string& key)
{
    for (const auto& [name, value] : r.figures)
        if (name == key)
            return value;
    return -1.0;
}

std::string figureText(const ScenarioResult& r)
{
    std::ostringstream out;
    out << r.frames << " frames, " << r.checks << " checks";
    for (const auto& [key, value] : r.figures)
        out << ", " << key << " " << value;
    return out.str();
}

// Runs one scenario in this process, in a GL context of its own.
ScenarioResult runHere(Session& session, const Scenario& scenario)
{
    ScenarioResult result;
    result.name = scenario.name;
    std::string error;
    hostkit::HeadlessGL::Context context = session.gl.createContext(error);
    if (!context || !session.gl.makeCurrent(context)) {
        result.fail(std::string(scenario.name) + ": no GL context: " + error);
        return result;
    }
    scenario.run(session, result);
    session.gl.makeCurrent(session.gl.primary());
    session.gl.destroyContext(context);
    return result;
}

// Runs one scenario in a child process of this program; a crash or a
// sanitizer report there fails the scenario.
ScenarioResult runChild(const std::string& self, const Options& options, const Scenario& scenario, double& seconds)
{
    char resultPath[] = "/tmp/vesk-validate-XXXXXX";
    const int fd = mkstemp(resultPath);
    if (fd >= 0)
        close(fd);
    std::vector<std::string> args = {self,
                                     options.modulePath,
                                     "--level",
                                     std::to_string(options.level),
                                     "--seed",
                                     std::to_string(options.seed),
                                     "--size",
                                     std::to_string(options.width) + "x" + std::to_string(options.height),
                                     "--only",
                                     scenario.name,
                                     "--allow-kept",
                                     std::to_string(options.allowKeptObjects),
                                     "--recovery-frames",
                                     std::to_string(options.recoveryFrames),
                                     "--child-result",
                                     resultPath};
    if (options.rawOutput)
        args.push_back("--raw-output");
    if (!options.hostDriven)
        args.push_back("--not-host-driven");
    if (options.frames > 0) {
        args.push_back("--frames");
        args.push_back(std::to_string(options.frames));
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(self.c_str(), argv.data());
        std::_Exit(127);
    }
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    ScenarioResult result;
    result.name = scenario.name;
    std::ifstream in(resultPath);
    json j = json::parse(in, nullptr, false);
    std::remove(resultPath);
    if (!j.is_discarded() && j.is_object())
        result = fromJson(j);
    const std::string repeat = " (repeat: --only " + std::string(scenario.name) + " --seed " +
                               std::to_string(options.seed) + " --level " + std::to_string(options.level) + ")";
    if (child < 0)
        result.fail(std::string(scenario.name) + ": could not start a child process");
    else if (WIFSIGNALED(status))
        result.fail(std::string(scenario.name) + ": the process died of signal " + std::to_string(WTERMSIG(status)) +
                    repeat);
    else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        result.fail(std::string(scenario.name) + ": the process exited with status " +
                    std::to_string(WEXITSTATUS(status)) + " (a sanitizer report above?)" + repeat);
    else if (j.is_discarded())
        result.fail(std::string(scenario.name) + ": the process ended without a result" + repeat);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"vesk-validate: a strict validator for FFGL 2 effect modules"};
    app.set_version_flag("--version", "vesk-validate " VESK_VERSION_TEXT);
    Options options;
    std::string size = "128x72";
    std::string only;
    std::string childResult;
    bool list = false;
    app.add_option("module", options.modulePath, "The module file (.so); a name without a folder is the file in the working folder");
    app.add_option("--level", options.level, "1 (quick) .. 10 (soak); 5 fits a CI run")->check(CLI::Range(1, 10));
    app.add_option("--seed", options.seed, "Seed of every random choice; a failure names the one to repeat")
        ->check(CLI::Validator(
            [](std::string& value) {
                return !value.empty() && value[0] == '-' ? std::string("the seed is a whole number, 0 or more")
                                                         : std::string();
            },
            "SEED"));
    app.add_option("--frames", options.frames, "Frames of each scenario's main loop instead of the level's")
        ->check(CLI::Range(1, 1000000));
    app.add_option("--size", size, "Base frame size WxH of the frame scenarios");
    app.add_option("--report", options.reportPath, "Write a JSON report with the figures to this file");
    app.add_option("--only", only, "Run only these scenarios (comma-separated)");
    app.add_option("--allow-kept", options.allowKeptObjects,
                   "GL objects the module documents as kept after its last instance goes")
        ->check(CLI::Range(0, 1000000));
    app.add_option("--recovery-frames", options.recoveryFrames,
                   "Frames after which a recovered instance must match a fresh one")
        ->check(CLI::Range(0, 1000000));
    app.add_flag("--raw-output", options.rawOutput,
                 "The module writes data rather than a premultiplied picture (a test probe): outputs are "
                 "checked only for non-finite values");
    app.add_option("--env", options.environment,
                   "NAME=VALUE set in the module's process before it is loaded (repeatable), for a module's own "
                   "switches, such as one that makes it follow the host's clock");
    app.add_flag("--list", list, "List the scenarios and the level each starts at");
    app.add_option("--child-result", childResult)->group("");
    bool notHostDriven = false;
    app.add_flag("--not-host-driven", notHostDriven)->group("");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e); // --help, --version
    } catch (const CLI::ParseError& e) {
        // Every mistake on the command line is exit 2, whatever CLI11 calls it.
        app.exit(e);
        return 2;
    }

    if (list) {
        for (const Scenario& s : scenarios())
            std::printf("%-14s level %d+  %s\n", s.name, s.minimumLevel, s.summary);
        return 0;
    }
    if (options.modulePath.empty()) {
        std::fprintf(stderr, "vesk-validate: name the module to validate (see --help)\n");
        return 2;
    }
    options.hostDriven = !notHostDriven;
    for (const std::string& setting : options.environment) {
        const size_t equals = setting.find('=');
        if (equals == 0 || equals == std::string::npos) {
            std::fprintf(stderr, "vesk-validate: --env needs NAME=VALUE, not %s\n", setting.c_str());
            return 2;
        }
        // Set here, so the module loaded below and every child process
        // (which inherits the environment) see it.
        setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
    // Mesa's software rasteriser draws on worker threads whose scene pools grow
    // and shrink with the work in flight: on a busy machine the heap swings by
    // megabytes between samples and hides or fakes a leak. Drawing on the
    // calling thread makes the heap figures exact. Other drivers ignore the
    // setting; a value given in the environment or with --env wins.
    setenv("LP_NUM_THREADS", "0", 0);
    if (std::string error; !hostkit::parseSize(size, options.width, options.height, error)) {
        std::fprintf(stderr, "vesk-validate: %s, for example 128x72\n", error.c_str());
        return 2;
    }
    std::stringstream onlyList(only);
    for (std::string name; std::getline(onlyList, name, ',');)
        if (!name.empty())
            options.only.push_back(name);
    for (const std::string& name : options.only) {
        bool known = false;
        for (const Scenario& s : scenarios())
            known = known || name == s.name;
        if (!known) {
            std::fprintf(stderr, "vesk-validate: no scenario named %s (see --list)\n", name.c_str());
            return 2;
        }
    }

    std::vector<const Scenario*> selected;
    bool comparing = false;
    for (const Scenario& s : scenarios()) {
        const bool named = std::find(options.only.begin(), options.only.end(), s.name) != options.only.end();
        if (options.only.empty() ? s.minimumLevel <= options.level : named) {
            selected.push_back(&s);
            comparing = comparing || s.comparesInstances;
        }
    }
    // Comparisons between instances need to know first whether they can mean
    // anything; a child process runs only the scenario it was given.
    if (childResult.empty() && comparing &&
        std::none_of(selected.begin(), selected.end(),
                     [](const Scenario* s) { return std::string(s->name) == kHostDrivenScenario; }))
        for (const Scenario& s : scenarios())
            if (std::string(s.name) == kHostDrivenScenario)
                selected.insert(selected.begin(), &s);

    if (!childResult.empty()) {
        // Child: one scenario, its result as JSON for the parent.
        Session session;
        session.options = options;
        ScenarioResult result;
        result.name = selected.empty() ? "?" : selected.front()->name;
        std::string error;
        if (!session.module.load(options.modulePath, error) || !session.gl.start(error) ||
            !session.params.read(session.module, error)) {
            result.fail(result.name + ": " + error);
        } else {
            session.gl.releaseCurrent();
            result = runHere(session, *selected.front());
            session.module.call(ffgl::FF_DEINITIALISE);
        }
        std::ofstream(childResult) << toJson(result, 0.0).dump();
        session.module.unload();
#if defined(__SANITIZE_ADDRESS__)
        // Leaks are looked for now: after the module is unloaded, so what
        // only its globals held counts too, and while the GL driver is still
        // loaded, since terminating the display unloads it and the blocks it
        // keeps would then carry addresses of no module, which no suppression
        // can name.
        __lsan_do_leak_check();
#endif
        session.gl.shutdown();
        // The verdict is in the result; any other exit status is a crash or a
        // sanitizer report.
        return 0;
    }

    {
        // Fail early and plainly when the module cannot even be loaded.
        hostkit::Module probe;
        std::string error;
        if (!probe.load(options.modulePath, error)) {
            std::fprintf(stderr, "vesk-validate: %s\n", error.c_str());
            return 2;
        }
    }
    std::printf("vesk-validate %s: level %d, seed %llu, size %dx%d%s\n", options.modulePath.c_str(), options.level,
                static_cast<unsigned long long>(options.seed), options.width, options.height,
                options.rawOutput ? ", raw output" : "");

    const std::string self = "/proc/self/exe";
    char resolved[4096] = {};
    const ssize_t length = readlink(self.c_str(), resolved, sizeof resolved - 1);
    const std::string program = length > 0 ? std::string(resolved, static_cast<size_t>(length)) : argv[0];

    int passed = 0, failed = 0;
    json report = {{"module", options.modulePath}, {"level", options.level}, {"seed", options.seed},
                   {"size", size},                 {"scenarios", json::array()}};
    for (const Scenario* scenario : selected) {
        double seconds = 0.0;
        const ScenarioResult result = runChild(program, options, *scenario, seconds);
        const bool probe = std::string(scenario->name) == kHostDrivenScenario;
        if (probe && result.passed() && figureOf(result, "host-driven") == 0.0) {
            // Said once, plainly; the scenario itself is no failure.
            options.hostDriven = false;
            std::printf("NOTE %-14s %.1f s: the module's picture depends on something besides what the host sends\n"
                        "     (a wall clock, timers or a random seed of its own): %s.\n"
                        "     Comparisons between instances are left out: the pictures of hostile-state and contexts,\n"
                        "     the recovery of param-fuzz and bad-frames; every other check runs. If the module can\n"
                        "     follow the host's time instead, switch it with --env (for Vesk Goo: --env "
                        "FX_DEMO_CLOCK=1).\n",
                        scenario->name, seconds, result.notes.empty() ? "" : result.notes.front().c_str());
            ++passed;
            std::fflush(stdout);
            report["hostDriven"] = false;
            report["scenarios"].push_back(toJson(result, seconds));
            continue;
        }
        if (probe)
            report["hostDriven"] = options.hostDriven;
        if (result.skipped) {
            std::printf("SKIP %-14s %s\n", scenario->name, result.skipReason.c_str());
        } else {
            std::printf("%s %-14s %.1f s, %s\n", result.passed() ? "PASS" : "FAIL", scenario->name, seconds,
                        figureText(result).c_str());
            for (size_t i = 0; i < result.failures.size() && i < kFailureLinesShown; ++i)
                std::printf("     %s\n", result.failures[i].c_str());
            if (result.failures.size() > kFailureLinesShown)
                std::printf("     ... %zu more\n", result.failures.size() - kFailureLinesShown);
            for (size_t i = 0; i < result.notes.size() && i < kFailureLinesShown; ++i)
                std::printf("     note: %s\n", result.notes[i].c_str());
            (result.passed() ? passed : failed)++;
        }
        std::fflush(stdout);
        report["scenarios"].push_back(toJson(result, seconds));
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    report["passed"] = passed;
    report["failed"] = failed;
    if (!options.reportPath.empty()) {
        std::ofstream out(options.reportPath);
        out << report.dump(2) << "\n";
        if (!out) {
            std::fprintf(stderr, "vesk-validate: cannot write %s\n", options.reportPath.c_str());
            return 2;
        }
    }
    return failed == 0 ? 0 : 1;
}
