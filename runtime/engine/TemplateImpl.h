#pragma once
// A loaded template: its file name and parsed description.

#include <nlohmann/json.hpp>
#include <string>

#include "platform/Asset.h"

class TemplateImpl final : public Template {
 public:
  TemplateImpl(std::string name, nlohmann::json root) : name_(std::move(name)), root_(std::move(root)) {}
  const std::string& Name() const override { return name_; }
  const nlohmann::json& Root() const { return root_; }

 private:
  std::string name_;
  nlohmann::json root_;
};
