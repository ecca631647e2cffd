// The toolbox services' shipped data: the model table (the string block of
// the one delivered model and its five data items) and the ready-made
// printer jobs, written as resource tables for the services library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kServicesModelTable = "kvservices_models.rct";
inline constexpr const char* kServicesJobTable = "kvservices_jobs.rct";

// The model block's strings and items 21 to 25 (resource type 555).
std::string BuildServicesModelTable();
// The job resources of type 2830.
std::string BuildServicesJobTable();

// The items and jobs as bytes, as the tables carry them.
std::vector<uint8_t> ServicesModelItem(int item);  // 21 .. 25
std::vector<uint8_t> ServicesJob(int id);          // empty for a job not carried
std::vector<int> ServicesJobIds();
