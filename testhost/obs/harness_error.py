"""The one error of the OBS harness (web_socket, obs_client, obs_home, obs_run): OBS or its
server did not do what the harness waited for."""


class HarnessError(Exception):
    """OBS or its server did not do what the harness waited for."""
