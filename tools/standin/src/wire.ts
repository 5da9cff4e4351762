// What the program and its front end send and expect on the wire; the names
// are the services' own.

export interface ConfigAnswer {
  supabase_url: string;
  supabase_anon_key: string;
}

export interface Envelope {
  payload: string;
  signature: string;
}

export interface ManifestArtifact {
  url: string;
  sha256: string;
  size: number;
}

export interface Manifest {
  version: number;
  platform: string;
  model_id: string;
  variant: string;
  locales: string[];
  runtime: ManifestArtifact;
  model: ManifestArtifact;
}

export interface TokenAnswer {
  access_token: string;
  token_type: "bearer";
  expires_in: number;
  expires_at: number;
  refresh_token: string;
  user: { id: string; email: string; email_confirmed_at: string | null };
}

export interface TranscriptionSessionRequest {
  processing_consent?: boolean;
  processing_mode?: string;
  workspace_id?: string;
  language?: string;
  vocabulary?: string[];
}

export interface CloudSpeechSession {
  client_secret: string;
  websocket_url: string;
  max_session_seconds: number;
  expires_at: number;
}

export interface PolishRequest {
  text?: string;
  action?: string;
  style?: string;
  instruction?: string;
  target_language?: string;
  writingSamples?: unknown;
  workspace_id?: string;
}

export type RealtimeServerFrame =
  | { type: "transcription_session.created" | "transcription_session.updated"; event_id: string; session: Record<string, unknown> }
  | { type: "input_audio_buffer.speech_started"; event_id: string; item_id: string; audio_start_ms: number }
  | { type: "input_audio_buffer.speech_stopped"; event_id: string; item_id: string; audio_end_ms: number }
  | { type: "input_audio_buffer.committed"; event_id: string; item_id: string; previous_item_id: string | null }
  | { type: "conversation.item.input_audio_transcription.delta"; event_id: string; item_id: string; content_index: 0; delta: string }
  | { type: "conversation.item.input_audio_transcription.completed"; event_id: string; item_id: string; content_index: 0; transcript: string }
  | { type: "conversation.item.input_audio_transcription.failed"; event_id: string; item_id: string; content_index: 0; error: ServiceError }
  | { type: "error"; event_id: string; error: ServiceError };

export interface ServiceError {
  type: string;
  code: string;
  message: string;
}
