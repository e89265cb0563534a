#pragma once
// The stand-in's login endpoint, POST /public/api/arena_client_login.php:
//   "marcus" / "gladius"             -> ok
//   "twofa"  / "gladius"             -> two_factor_required until totp_code "123456" comes along
//   a wrong password or unknown user -> ok false with the server's message
// The session cookie comes from the server like on every answer; the reply
// carries no session_id, so the client takes the cookie.

namespace standin {

class Server;

void addLoginRoutes(Server& server);

}  // namespace standin
