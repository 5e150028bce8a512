/*
 * Sets the GPU constant-memory run constants from a Config for the lifetime of one object and puts
 * the earlier values back when it is destroyed. The constructor first snapshots every symbol with
 * read(), then fills a Values from the config and writes it. The destructor writes the snapshot
 * back. Copying is deleted, so the restore happens exactly once per object.
 */
#pragma once
// The case's run constants in GPU constant memory, as the run assembly copies
// them before the first kernel; the previous values come back afterwards.

#include <cstdint>

#include "config/Config.h"
#include "physics/model/constants/device_constants.h"
#include "platform/device.h"

class RunConstants {
public:
    // saved_ is initialised by read() in the member initialiser, so the snapshot is taken before
    // the body's write() overwrites the symbols.
    explicit RunConstants(const Config& config) : saved_(read())
    {
        Values v;
        v.beta = config.params.beta;
        v.scale = config.params.bc_scale;
        // The ids are cast to unsigned because write() copies exactly sizeof(unsigned) bytes into
        // boundary_id_x and boundary_id_y.
        v.id_x = static_cast<unsigned>(config.params.boundary_px_id);
        v.id_y = static_cast<unsigned>(config.params.boundary_py_id);
        v.enable = config.boundary_enable;
        v.default_boundary = config.default_boundary;
        v.nozzle = config.nozzle_flow;
        v.v_inf = config.v_inf_x;
        v.t_max = config.T_MAX;
        write(v);
    }
    // Writes back what the constructor read, so the next test starts with the constants it had
    // before this object existed.
    ~RunConstants() { write(saved_); }
    RunConstants(const RunConstants&) = delete;
    RunConstants& operator=(const RunConstants&) = delete;

private:
    struct Values {
        double beta, scale;
        unsigned id_x, id_y;
        bool enable, default_boundary, nozzle;
        double v_inf, t_max;
    };
    static Values read()
    {
        Values v{};
        cudaMemcpyFromSymbol(&v.beta, beta_relaxation, sizeof(double));
        cudaMemcpyFromSymbol(&v.scale, scale_of_bc, sizeof(double));
        cudaMemcpyFromSymbol(&v.id_x, boundary_id_x, sizeof(unsigned));
        cudaMemcpyFromSymbol(&v.id_y, boundary_id_y, sizeof(unsigned));
        cudaMemcpyFromSymbol(&v.enable, boundary_enable, sizeof(bool));
        cudaMemcpyFromSymbol(&v.default_boundary, default_boundary, sizeof(bool));
        cudaMemcpyFromSymbol(&v.nozzle, nozzle_flow, sizeof(bool));
        cudaMemcpyFromSymbol(&v.v_inf, v_inf_x, sizeof(double));
        cudaMemcpyFromSymbol(&v.t_max, T_MAX, sizeof(double));
        return v;
    }
    static void write(const Values& v)
    {
        // beta is the only field that goes through setRelaxationParameter rather than a direct
        // symbol copy, while read() fetches it straight from beta_relaxation.
        setRelaxationParameter(v.beta);
        cudaMemcpyToSymbol(scale_of_bc, &v.scale, sizeof(double));
        cudaMemcpyToSymbol(boundary_id_x, &v.id_x, sizeof(unsigned));
        cudaMemcpyToSymbol(boundary_id_y, &v.id_y, sizeof(unsigned));
        cudaMemcpyToSymbol(boundary_enable, &v.enable, sizeof(bool));
        cudaMemcpyToSymbol(default_boundary, &v.default_boundary, sizeof(bool));
        cudaMemcpyToSymbol(nozzle_flow, &v.nozzle, sizeof(bool));
        cudaMemcpyToSymbol(v_inf_x, &v.v_inf, sizeof(double));
        cudaMemcpyToSymbol(T_MAX, &v.t_max, sizeof(double));
    }

    Values saved_;
};
