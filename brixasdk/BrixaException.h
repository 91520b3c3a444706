// Failures of the object-storage service and of the transport, carried as one
// exception type that the workers and the synchronous exports turn into text.
#pragma once

#include <exception>
#include <string>

class CBrixaException : public std::exception {
 public:
  CBrixaException(std::string code, std::string message) : code_(std::move(code)), message_(std::move(message)) {}
  CBrixaException(const CBrixaException&) = default;
  ~CBrixaException() override = default;

  // The text the caller is shown (UTF-8); what() deliberately stays the base's.
  std::string ErrorText() const { return message_; }
  const std::string& Code() const { return code_; }

 private:
  std::string code_;
  std::string message_;
};

// "code:<code>,msg:<description>" for a known service code, else
// "NotFoundCode:<text>"; the text is looked up whole, never trimmed.
std::string DescribeError(const std::string& code);
CBrixaException MakeServiceException(const std::string& code);
CBrixaException MakeTransportException(const std::string& message);
