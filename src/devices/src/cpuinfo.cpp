/*
 * Parses the Linux cpuinfo text line by line with sscanf. The package reader tracks processor
 * blocks, which blank lines separate, and counts a package whenever the physical id changes. The
 * facts reader stops as soon as it has the first frequency and the first core count.
 */
#include "devices/cpuinfo.h"

#include <cstdio>
#include <cstring>
#include <fstream>

std::vector<std::string> readCpuPackages(const std::string& path)
{
    std::vector<std::string> packages;
    std::ifstream in(path);
    if (!in) return packages;

    std::string line;
    std::string block_model;  // model name of the current processor block
    int previous_id = -1;
    while (std::getline(in, line)) {
        // A line of only spaces, tabs or carriage returns counts as blank.
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            block_model.clear();  // a blank line ends a processor block
            continue;
        }
        char model[256] = {};
        // A space in the format matches any run of whitespace, so the tabs before the colon in
        // cpuinfo still match.
        if (std::sscanf(line.c_str(), "model name : %255[^\n]", model) == 1) {
            model[sizeof(model) - 1] = '\0';
            block_model = model;
            continue;
        }
        int id = 0;
        // Ids 0,0,1,1 give two packages; ids 0,1,0 give three, because only the previous line's id
        // is compared.
        if (std::sscanf(line.c_str(), "physical id : %d", &id) == 1 && id != previous_id) {
            packages.push_back(block_model);
            previous_id = id;
        }
    }
    return packages;
}

CpuFacts readCpuFacts(const std::string& path)
{
    CpuFacts facts;
    std::ifstream in(path);
    if (!in) return facts;
    facts.readable = true;

    bool have_frequency = false;
    bool have_cores = false;
    std::string line;
    while (std::getline(in, line) && !(have_frequency && have_cores)) {
        // The rfind with position 0 tests for a prefix; a line that fails to parse leaves the flag
        // unset, so a later line can still supply the value.
        if (!have_frequency && line.rfind("cpu MHz", 0) == 0) {
            have_frequency = std::sscanf(line.c_str(), "cpu MHz : %f", &facts.frequency) == 1;
        } else if (!have_cores && line.rfind("cpu cores", 0) == 0) {
            have_cores = std::sscanf(line.c_str(), "cpu cores : %d", &facts.cores) == 1;
        }
    }
    return facts;
}
